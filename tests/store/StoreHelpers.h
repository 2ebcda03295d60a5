#pragma once

// Helper modes of the store test binary (see tst_locks.cpp).
int runStoreHelper(int argc, char** argv);
