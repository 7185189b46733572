#include "platform/engine/SceneObject.h"
