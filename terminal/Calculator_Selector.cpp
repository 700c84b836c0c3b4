#include "Calculator_Selector.h"
