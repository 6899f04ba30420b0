#pragma once

// For a test started by hand rather than by CTest: the offscreen platform and a
// private runtime folder, unless the environment names them already. Call it
// before the application object is made.
void prepareTestEnvironment();
