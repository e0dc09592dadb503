#include "tembril_fixture.h"
