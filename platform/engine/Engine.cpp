#include "platform/engine/Engine.h"
