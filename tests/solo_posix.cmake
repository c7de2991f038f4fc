# Fixtures and test programs left out of the Windows build because they still call POSIX
# (mkdtemp, setenv, fork, sys/*.h, ...) or start the POSIX-only emulator themselves. Each leaves
# this list when it gets a portable form.
set(TARVELIN_FIXTURES_SOLO_POSIX "")
set(TARVELIN_PRUEBAS_SOLO_POSIX "")
