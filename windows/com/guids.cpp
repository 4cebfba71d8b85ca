// The one definition of the type library's GUIDs, and of the one system interface identifier the
// import libraries lack.
#include <initguid.h>

#include <dispex.h>

#include "plexudo_h.h"
