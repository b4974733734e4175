#include "frmadd.h"
