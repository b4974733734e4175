#include "Lookup.h"
