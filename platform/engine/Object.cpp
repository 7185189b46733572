#include "platform/engine/Object.h"
