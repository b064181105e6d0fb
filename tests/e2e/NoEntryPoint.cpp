// A loadable library that is not a component: it exports a function, but no NSGetModule.
extern "C" __attribute__((visibility("default"))) int ZolvaneE2ENotAComponent();
extern "C" __attribute__((visibility("default"))) int ZolvaneE2ENotAComponent() { return 42; }
