#include "platform/engine/Node.h"
