// Opening an address in the user's default browser, the way the desktop does it.
#pragma once

#include <string>

namespace tarvelin::plataforma {

// Hands `url` (UTF-8, an absolute http or https address; the caller checks that) to the desktop's
// URL handler without any shell in between. True when the handler was started; whether a browser
// then shows the page is not known here.
bool abrir_url(const std::string& url);

} // namespace tarvelin::plataforma
