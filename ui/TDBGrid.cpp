#include "TDBGrid.h"
