#include "ConfigIni.h"
