// Pestana is declared in its header; this file gives its meta-object code a home.
#include "ui/tabs/pestana.h"
