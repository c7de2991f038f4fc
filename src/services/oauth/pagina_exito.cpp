/*
 * Builds the web page that tells the user an account is now connected, by putting the service name
 * into a fixed HTML template. The template carries its styles, icons and script inline and refers
 * to no other resource, so the returned string is the whole page. In the browser, its script
 * counts down three seconds while the bar shrinks to 2/3, 1/3 and 0, then tries to close the tab;
 * the button does the same at once. If the tab is still open 350 ms later, the notice says it can
 * be closed by hand.
 */
#include "services/oauth/pagina_exito.h"

#include <string_view>

#include "utils/marcado.h"

namespace tarvelin::oauth {

namespace {

// Must match the text in PLANTILLA exactly. A marker spelled differently there would not be found
// and would show up in the page as it is.
constexpr std::string_view MARCA_SERVICIO = "{{SERVICIO}}";

// The page, with the service name marked twice (title and badge).
constexpr std::string_view PLANTILLA = R"PAGINA(<!DOCTYPE html>
<html lang="es">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>¡Conectado! - {{SERVICIO}}</title>
<style>
  * { box-sizing: border-box; }
  html, body { height: 100%; margin: 0; }
  body {
    background: radial-gradient(circle at 50% 0%, #1e293b 0%, #0b0f19 65%) #0b0f19;
    color: #f8fafc;
    font-family: "Segoe UI Variable Text", "Segoe UI", system-ui, -apple-system, Roboto,
                 "Helvetica Neue", Arial, sans-serif;
    display: flex;
    align-items: center;
    justify-content: center;
    padding: 24px;
  }
  .tarjeta {
    position: relative;
    overflow: hidden;
    width: 100%;
    max-width: 440px;
    background: #1e293b;
    border: 1px solid rgba(148, 163, 184, 0.14);
    border-radius: 12px;
    box-shadow: 0 24px 60px rgba(0, 0, 0, 0.55);
    padding: 36px 32px 28px;
    text-align: center;
  }
  .tarjeta::before {
    content: "";
    position: absolute;
    top: 0;
    left: 0;
    right: 0;
    height: 3px;
    background: linear-gradient(90deg, #38bdf8, #34d399);
  }
  .icono {
    width: 88px;
    height: 88px;
    margin: 0 auto 18px;
    border-radius: 50%;
    background: rgba(56, 189, 248, 0.12);
    border: 1px solid rgba(56, 189, 248, 0.35);
    display: flex;
    align-items: center;
    justify-content: center;
    animation: pulso 2.5s ease-in-out infinite;
  }
  .icono svg { width: 50px; height: 50px; }
  @keyframes pulso {
    0% { transform: scale(0.97); box-shadow: 0 0 0 0 rgba(56, 189, 248, 0.45); }
    70% { transform: scale(1.02); box-shadow: 0 0 0 16px rgba(56, 189, 248, 0); }
    100% { transform: scale(0.97); box-shadow: 0 0 0 0 rgba(56, 189, 248, 0); }
  }
  .insignia {
    display: inline-flex;
    align-items: center;
    gap: 8px;
    padding: 4px 12px;
    border-radius: 999px;
    background: rgba(52, 211, 153, 0.12);
    border: 1px solid rgba(52, 211, 153, 0.3);
    color: #a7f3d0;
    font-size: 12px;
    font-weight: 600;
  }
  .punto {
    width: 8px;
    height: 8px;
    border-radius: 50%;
    background: #34d399;
    box-shadow: 0 0 8px #34d399, 0 0 2px #34d399;
  }
  h1 { margin: 16px 0 8px; font-size: 26px; font-weight: 700; }
  p.texto { margin: 0 0 22px; font-size: 14px; line-height: 1.55; color: #cbd5e1; }
  .pista {
    height: 4px;
    border-radius: 2px;
    background: rgba(148, 163, 184, 0.18);
    overflow: hidden;
    margin-bottom: 12px;
  }
  .barra {
    height: 100%;
    width: 100%;
    background: linear-gradient(90deg, #38bdf8, #34d399);
    transition: width 0.9s linear;
  }
  .aviso { font-size: 13px; color: #94a3b8; margin: 0 0 18px; min-height: 18px; }
  .aviso strong { color: #7dd3fc; }
  .listo { color: #34d399; font-weight: 600; }
  button {
    width: 100%;
    height: 38px;
    border: 0;
    border-radius: 8px;
    background: #0284c7;
    color: #ffffff;
    font: inherit;
    font-size: 14px;
    font-weight: 600;
    display: inline-flex;
    align-items: center;
    justify-content: center;
    gap: 8px;
    cursor: pointer;
  }
  button:hover { background: #0369a1; }
  button svg { width: 14px; height: 14px; }
</style>
</head>
<body>
<main class="tarjeta">
  <div class="icono" aria-hidden="true">
    <svg viewBox="0 0 64 64" xmlns="http://www.w3.org/2000/svg">
      <path d="M19 48h27a12 12 0 0 0 2.1-23.8A16 16 0 0 0 17.3 22 13 13 0 0 0 19 48z"
            fill="rgba(125,211,252,0.12)" stroke="#7dd3fc" stroke-width="3.2"
            stroke-linejoin="round"/>
      <path d="M24 35.5l6 6 11.5-12" fill="none" stroke="#34d399" stroke-width="4"
            stroke-linecap="round" stroke-linejoin="round"/>
    </svg>
  </div>
  <div class="insignia"><span class="punto"></span>{{SERVICIO}} Conectado</div>
  <h1>¡Conectado!</h1>
  <p class="texto">Tu cuenta se ha vinculado exitosamente. Puedes volver a <strong>Tarvelin</strong> para comenzar la sincronización.</p>
  <div class="pista"><div class="barra" id="barra"></div></div>
  <p class="aviso" id="aviso">Cerrando pestaña automáticamente en <strong id="contador">3</strong>s...</p>
  <button type="button" id="cerrar">
    <svg viewBox="0 0 16 16" xmlns="http://www.w3.org/2000/svg" aria-hidden="true">
      <path d="M3.5 3.5l9 9M12.5 3.5l-9 9" stroke="#ffffff" stroke-width="2"
            stroke-linecap="round"/>
    </svg>
    Cerrar pestaña ahora
  </button>
</main>
<script>
(function () {
  var restante = 3;
  var contador = document.getElementById("contador");
  var barra = document.getElementById("barra");
  var aviso = document.getElementById("aviso");
  var temporizador = null;

  function cerrarPestana() {
    if (temporizador !== null) {
      clearInterval(temporizador);
      temporizador = null;
    }
    try {
      // Re-opening itself as its own target lets some browsers close a tab no script opened.
      window.open("", "_self");
      window.close();
    } catch (e) {}
    // Still here after the attempt: the browser refused, so tell the user it is safe to close.
    setTimeout(function () {
      aviso.innerHTML = '<span class="listo">✔ Conexión lista.</span> Ya puedes cerrar esta pestaña.';
    }, 350);
  }

  temporizador = setInterval(function () {
    restante -= 1;
    contador.textContent = String(restante);
    barra.style.width = Math.max(0, (restante / 3) * 100) + "%";
    if (restante <= 0) {
      cerrarPestana();
    }
  }, 1000);

  document.getElementById("cerrar").addEventListener("click", cerrarPestana);
})();
</script>
</body>
</html>
)PAGINA";

} // namespace

// Copies the template piece by piece, with the name in place of each marker. Two markers make
// three passes: the text up to the title's marker, the text up to the badge's marker, then the
// rest. An empty name gives a valid page with nothing in those two places.
std::string obtener_html_conexion_exitosa(const std::string& servicio) {
    // The name lands in HTML text, so it is escaped first. That suits the title and the badge; a
    // marker placed inside the script would need JavaScript escaping instead.
    const std::string nombre = escapar_marcado(servicio);
    std::string pagina;
    // Slightly more than needed, since the two 12-character markers drop out: a 7-character name
    // gives a page 24 - 14 = 10 characters shorter than the template. A third marker would still
    // be replaced, but this count should then follow it to avoid a reallocation.
    pagina.reserve(PLANTILLA.size() + 2 * nombre.size());
    std::size_t desde = 0;
    for (;;) {
        // Searches the constant template and never the page being built, so a name that itself
        // contained the marker text would not be expanded again and the loop is sure to end.
        std::size_t marca = PLANTILLA.find(MARCA_SERVICIO, desde);
        if (marca == std::string_view::npos) {
            // No marker is left: the tail from the last one to the closing tag goes in whole. With
            // no marker at all, this would copy the entire template on the first pass.
            pagina.append(PLANTILLA.substr(desde));
            break;
        }
        pagina.append(PLANTILLA.substr(desde, marca - desde));
        pagina += nombre;
        // Steps over the marker itself; resuming at its start would find the same one again, and
        // the loop would never finish.
        desde = marca + MARCA_SERVICIO.size();
    }
    return pagina;
}

} // namespace tarvelin::oauth
