#include "platform/engine/Math.h"
