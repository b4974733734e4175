#include "frmDIALER.h"
