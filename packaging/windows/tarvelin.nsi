; Per-user installer of Tarvelin Enterprise. Built by scripts/windows/instalador, which passes:
;   VERSION     the program's version (x.y.z)
;   SALIDA      the installer to write
;   ARCHIVOS    an include file with the SetOutPath/File lines of the runnable folder
;   BORRADOS    an include file with the Delete/RMDir lines that undo them
;   ICONO       the program's .ico
;   FIRMA       optional: a command with %1 that signs the uninstaller in place
;
; Silent installs take the switches the updater passes:
;   /VERYSILENT /SUPPRESSMSGBOXES /NORESTART /CLOSEAPPLICATIONS /FORCECLOSEAPPLICATIONS
; as well as NSIS's own /S.

Unicode true
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!define PRODUCTO "Tarvelin Enterprise"
!define EDITOR "Tarvelin Enterprise"
!define EJECUTABLE "Tarvelin Enterprise.exe"
!define DESINSTALADOR "Desinstalar.exe"
!define CLAVE_DESINSTALAR "Software\Microsoft\Windows\CurrentVersion\Uninstall\TarvelinEnterprise"
!define CLAVE_RUN "Software\Microsoft\Windows\CurrentVersion\Run"

!include MUI2.nsh
!include FileFunc.nsh
!include LogicLib.nsh

Name "${PRODUCTO}"
OutFile "${SALIDA}"
; Under the user's own Programs folder: nothing here needs an administrator.
InstallDir "$LOCALAPPDATA\Programs\${PRODUCTO}"
InstallDirRegKey HKCU "${CLAVE_DESINSTALAR}" "InstallLocation"
BrandingText "${PRODUCTO} ${VERSION}"
ShowInstDetails nevershow
ShowUninstDetails nevershow

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1034 "ProductName" "${PRODUCTO}"
VIAddVersionKey /LANG=1034 "CompanyName" "${EDITOR}"
VIAddVersionKey /LANG=1034 "FileDescription" "Instalador de ${PRODUCTO}"
VIAddVersionKey /LANG=1034 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1034 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1034 "LegalCopyright" "${EDITOR}"

!ifdef FIRMA
!uninstfinalize '${FIRMA}' = 0
!endif

!define MUI_ICON "${ICONO}"
!define MUI_UNICON "${ICONO}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\${EJECUTABLE}"
!define MUI_FINISHPAGE_RUN_TEXT "Iniciar ${PRODUCTO}"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Spanish"

Var SinMensajes
Var Cerrar
Var Forzar

; Reads the unattended switches from the command line. NSIS itself knows only /S, so the ones
; the updater passes turn the silent mode on here.
!macro LEER_OPCIONES
    StrCpy $SinMensajes 0
    StrCpy $Cerrar 0
    StrCpy $Forzar 0
    ${GetParameters} $R0
    ClearErrors
    ${GetOptions} $R0 "/VERYSILENT" $R1
    ${IfNot} ${Errors}
        SetSilent silent
    ${EndIf}
    ClearErrors
    ${GetOptions} $R0 "/SILENT" $R1
    ${IfNot} ${Errors}
        SetSilent silent
    ${EndIf}
    ClearErrors
    ${GetOptions} $R0 "/SUPPRESSMSGBOXES" $R1
    ${IfNot} ${Errors}
        StrCpy $SinMensajes 1
    ${EndIf}
    ClearErrors
    ${GetOptions} $R0 "/CLOSEAPPLICATIONS" $R1
    ${IfNot} ${Errors}
        StrCpy $Cerrar 1
    ${EndIf}
    ClearErrors
    ${GetOptions} $R0 "/FORCECLOSEAPPLICATIONS" $R1
    ${IfNot} ${Errors}
        StrCpy $Cerrar 1
        StrCpy $Forzar 1
    ${EndIf}
    ${If} ${Silent}
        StrCpy $SinMensajes 1
    ${EndIf}
!macroend

; $0 = 1 while a program holds the installed executable open (a running copy does), else 0.
!macro EN_EJECUCION UN
Function ${UN}EnEjecucion
    StrCpy $0 0
    IfFileExists "$INSTDIR\${EJECUTABLE}" 0 fin
    ClearErrors
    FileOpen $1 "$INSTDIR\${EJECUTABLE}" a
    ${If} ${Errors}
        StrCpy $0 1
    ${Else}
        FileClose $1
    ${EndIf}
    fin:
FunctionEnd

; Waits up to five seconds for the executable to be free.
Function ${UN}EsperarCierre
    StrCpy $2 0
    ${Do}
        Call ${UN}EnEjecucion
        ${If} $0 == 0
        ${OrIf} $2 >= 25
            ${Break}
        ${EndIf}
        Sleep 200
        IntOp $2 $2 + 1
    ${Loop}
FunctionEnd

; Asks a running copy to close (its windows get WM_CLOSE) and, when forcing is allowed and it
; does not, ends it. Interactive runs ask the user first. Quits when it keeps running.
Function ${UN}CerrarEnEjecucion
    Call ${UN}EnEjecucion
    ${If} $0 == 0
        Return
    ${EndIf}
    ${If} $Cerrar == 0
        ${If} $SinMensajes == 1
            SetErrorLevel 5
            Quit
        ${EndIf}
        MessageBox MB_OKCANCEL|MB_ICONEXCLAMATION "${PRODUCTO} está en ejecución y se cerrará para continuar." IDOK cerrar
        SetErrorLevel 5
        Quit
        cerrar:
        StrCpy $Cerrar 1
        StrCpy $Forzar 1
    ${EndIf}
    nsExec::Exec '"$SYSDIR\taskkill.exe" /IM "${EJECUTABLE}"'
    Pop $1
    Call ${UN}EsperarCierre
    ${If} $0 == 1
    ${AndIf} $Forzar == 1
        nsExec::Exec '"$SYSDIR\taskkill.exe" /F /IM "${EJECUTABLE}"'
        Pop $1
        Call ${UN}EsperarCierre
    ${EndIf}
    ${If} $0 == 1
        ${If} $SinMensajes == 0
            MessageBox MB_OK|MB_ICONSTOP "No fue posible cerrar ${PRODUCTO}. Ciérralo y vuelve a ejecutar el instalador."
        ${EndIf}
        SetErrorLevel 5
        Quit
    ${EndIf}
FunctionEnd
!macroend
!insertmacro EN_EJECUCION ""
!insertmacro EN_EJECUCION "un."

Function .onInit
    SetShellVarContext current
    !insertmacro LEER_OPCIONES
FunctionEnd

Section "Programa" SeccionPrograma
    SectionIn RO
    Call CerrarEnEjecucion
    ; A file that cannot be written ends the installation instead of being skipped.
    AllowSkipFiles off
    SetOverwrite on
    !include "${ARCHIVOS}"

    SetOutPath "$INSTDIR"
    WriteUninstaller "$INSTDIR\${DESINSTALADOR}"
    CreateShortcut "$SMPROGRAMS\${PRODUCTO}.lnk" "$INSTDIR\${EJECUTABLE}" "" "$INSTDIR\${EJECUTABLE}" 0

    WriteRegStr HKCU "${CLAVE_DESINSTALAR}" "DisplayName" "${PRODUCTO}"
    WriteRegStr HKCU "${CLAVE_DESINSTALAR}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${CLAVE_DESINSTALAR}" "Publisher" "${EDITOR}"
    WriteRegStr HKCU "${CLAVE_DESINSTALAR}" "DisplayIcon" "$INSTDIR\${EJECUTABLE}"
    WriteRegStr HKCU "${CLAVE_DESINSTALAR}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${CLAVE_DESINSTALAR}" "UninstallString" '"$INSTDIR\${DESINSTALADOR}"'
    WriteRegStr HKCU "${CLAVE_DESINSTALAR}" "QuietUninstallString" '"$INSTDIR\${DESINSTALADOR}" /S'
    WriteRegDWORD HKCU "${CLAVE_DESINSTALAR}" "NoModify" 1
    WriteRegDWORD HKCU "${CLAVE_DESINSTALAR}" "NoRepair" 1
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    IntFmt $0 "0x%08X" $0
    WriteRegDWORD HKCU "${CLAVE_DESINSTALAR}" "EstimatedSize" "$0"
SectionEnd

Function un.onInit
    SetShellVarContext current
    !insertmacro LEER_OPCIONES
    ; Whoever removes the program silently wants it gone, running or not.
    ${If} ${Silent}
        StrCpy $Cerrar 1
        StrCpy $Forzar 1
    ${EndIf}
FunctionEnd

; Removes what the program registered for this user (its context-menu entries and its start at
; login, under the current and the earlier product names) and the files this installer wrote,
; one by one: the data folder under %LOCALAPPDATA% and anything else in the install folder stay.
Section "Uninstall"
    Call un.CerrarEnEjecucion

    DeleteRegKey HKCU "Software\Classes\Directory\shell\Tarvelin"
    DeleteRegKey HKCU "Software\Classes\*\shell\Tarvelin"
    DeleteRegKey HKCU "Software\Classes\Directory\Background\shell\Tarvelin"
    DeleteRegKey HKCU "Software\Classes\Directory\shell\Brisendal"
    DeleteRegKey HKCU "Software\Classes\Directory\Background\shell\Brisendal"
    DeleteRegKey HKCU "Software\Classes\*\shell\Brisendal"
    DeleteRegKey HKCU "Software\Classes\Directory\shell\BrisendalEnterprise"
    DeleteRegKey HKCU "Software\Classes\Directory\Background\shell\BrisendalEnterprise"
    DeleteRegKey HKCU "Software\Classes\*\shell\BrisendalEnterprise"
    DeleteRegKey HKCU "Software\Classes\Directory\shell\SorvaneEnterprise"
    DeleteRegKey HKCU "Software\Classes\Directory\Background\shell\SorvaneEnterprise"
    DeleteRegKey HKCU "Software\Classes\*\shell\SorvaneEnterprise"
    DeleteRegKey HKCU "Software\Classes\Directory\shell\Sorvane"
    DeleteRegKey HKCU "Software\Classes\*\shell\Sorvane"
    DeleteRegValue HKCU "${CLAVE_RUN}" "TarvelinEnterprise"
    DeleteRegValue HKCU "${CLAVE_RUN}" "SorvanePro"
    DeleteRegValue HKCU "${CLAVE_RUN}" "BrisendalEnterprise"
    DeleteRegValue HKCU "${CLAVE_RUN}" "Brisendal"

    Delete "$SMPROGRAMS\${PRODUCTO}.lnk"
    !include "${BORRADOS}"
    Delete "$INSTDIR\${DESINSTALADOR}"
    RMDir "$INSTDIR"
    DeleteRegKey HKCU "${CLAVE_DESINSTALAR}"
SectionEnd
