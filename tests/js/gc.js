// 20,000 throw-away instances: every native object, and the shell's record of it, is
// released once the engine collects the wrappers, and only then.
function counts() {
  return { objects: testing.liveNativeObjects(), blocks: testing.liveHeapBlocks() };
}
assertTrue(testing.liveHeapBlocks() >= 0, "the test allocator is in place (not under valgrind)");

// One instance first, so that what the bridge makes once (prototypes, the class record)
// is not counted below; then the heap blocks one live instance costs.
newTools().fingerprint("warm up");
gc();
const base = counts();
let keep = newTools();
const one = counts();
assertEq(one.objects - base.objects, 1, "one instance, one native object");
const blocksPerInstance = one.blocks - base.blocks;
assertTrue(blocksPerInstance >= 1, "an instance lives in heap blocks: " + blocksPerInstance);

for (let i = 0; i < 20000; ++i) {
  newTools().setKey("a key of more than fifteen bytes, kept in the object's own block");
}
assertTrue(counts().objects > one.objects, "throw-away instances are alive until collected");
gc();
assertEq(counts().objects, one.objects, "after gc(), only the kept instance's native object");
assertEq(counts().blocks, one.blocks, "after gc(), only the kept instance's heap blocks");
keep = null;
gc();
assertEq(counts().objects, base.objects, "no native object once the last one is dropped");
assertEq(counts().blocks, base.blocks, "no heap block once the last one is dropped");
print("gc: ok");
