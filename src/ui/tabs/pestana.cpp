// The base class carries Q_OBJECT; this unit gives the header to the meta-object compiler.
#include "ui/tabs/pestana.h"
