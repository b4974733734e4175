#include "MSComm.h"
