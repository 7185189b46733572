#include "platform/engine/Routine.h"
