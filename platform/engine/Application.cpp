#include "platform/engine/Application.h"
