#include "TDBEdit.h"
