#include "platform/engine/Prefs.h"
