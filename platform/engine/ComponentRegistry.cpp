#include "platform/engine/ComponentRegistry.h"
