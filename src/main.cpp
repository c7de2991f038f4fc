// Entry point. Until the window exists the program reports what this build can do.
#include "tarvelin_ajustes.h"

#include <cstdio>

int main(int /*argc*/, char** /*argv*/) {
    std::printf("Tarvelin Enterprise %s\n", tarvelin::ajustes_compilacion::VERSION);
    std::printf("This build has the sync records, the sync cache, protected credential storage,\n"
                "the data folder with migration of older data, and the settings file.\n"
                "The window and the cloud connections come in later builds.\n");
    return 0;
}
