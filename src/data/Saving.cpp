#include "Saving.h"
