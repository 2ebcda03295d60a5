#include "TImage.h"
