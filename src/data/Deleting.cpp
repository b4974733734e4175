#include "Deleting.h"
