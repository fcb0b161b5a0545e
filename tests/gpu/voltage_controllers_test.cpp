#include "gpu/voltage_controllers.h"

#include <gtest/gtest.h>
