#include "platform/script/EngineWaits.h"
