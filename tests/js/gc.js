// 20,000 throw-away instances are all released once the engine collects their wrappers.
const before = testing.liveNativeObjects();
let keep = null;
for (let i = 0; i < 20000; ++i) {
  const t = newTools();
  if (i === 19999) {
    keep = t;
  }
}
assertTrue(testing.liveNativeObjects() - before > 0, "instances are alive before gc()");
gc();
assertEq(testing.liveNativeObjects() - before, 1, "only the kept instance is alive after gc()");
keep = null;
gc();
assertEq(testing.liveNativeObjects() - before, 0, "none after the last one is dropped");
print("gc: ok");
