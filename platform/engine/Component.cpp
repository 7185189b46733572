#include "platform/engine/Component.h"
