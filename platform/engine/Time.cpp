#include "platform/engine/Time.h"
