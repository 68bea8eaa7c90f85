/*
 * Registers the shared QApplication environment with GoogleTest when the program loads.
 */
#include "app/QtTestApp.h"

[[maybe_unused]] static auto* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new meterly::test::QtEnvironment);
