/* foreign_client.c - KXCAMDR.dll as an application built by another compiler sees it.
 *
 * Built by clang for i686-w64-mingw32 (the driver is built by GCC), so the
 * calling convention and the export table are checked across compilers.
 * The program loads the DLL at run time, finds every export by ordinal and by
 * name, and calls every export that needs no open camera. Each call goes
 * through a thunk that measures how many argument bytes the callee removed
 * from the stack, which must be the stdcall argument size of the export
 * table: a wrong count would corrupt a real caller's stack.
 *
 * Prints one line per failed check; the exit status is the number of
 * failures (0: all passed).
 */
#include <windows.h>

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "kxcamdr.h"

typedef struct ExportRow {
    int ordinal;
    const char *name;
    int argumentBytes;
    int takesHandle;
} ExportRow;

/* Generated from tests/windows/export_table.txt. */
static const ExportRow kExports[] = {
#include "export_table.inc"
};
static const int kExportCount = (int)(sizeof(kExports) / sizeof(kExports[0]));
enum { kMaxArguments = 5 };

static int failures = 0;

static void Fail(const char *what, const char *name, long long got, long long want) {
    printf("FAILED: %s: %s: got %lld, expected %lld\n", name, what, got, want);
    ++failures;
}

/*
 * int32_t CallCounted(const void *function, const uint32_t *args, int32_t count,
 *                     int32_t *removedBytes)
 * Pushes count arguments (args[0] last, so it is the first argument), calls
 * function, and stores how many bytes of them the callee removed. Below the
 * arguments lie 32 bytes of padding, so a callee that expects more arguments
 * than it gets reads and writes padding, not this frame.
 */
int32_t CallCounted(const void *function, const uint32_t *args, int32_t count, int32_t *removedBytes);
__asm__(
    ".text\n"
    ".globl _CallCounted\n"
    "_CallCounted:\n"
    "    pushl %ebp\n"
    "    movl %esp, %ebp\n"
    "    pushl %ebx\n"
    "    pushl %esi\n"
    "    subl $32, %esp\n"
    "    movl %esp, %ebx\n"          /* stack pointer before the arguments */
    "    movl 12(%ebp), %esi\n"
    "    movl 16(%ebp), %ecx\n"
    "1:  testl %ecx, %ecx\n"
    "    jz 2f\n"
    "    decl %ecx\n"
    "    pushl (%esi,%ecx,4)\n"
    "    jmp 1b\n"
    "2:  call *8(%ebp)\n"
    "    movl %ebx, %ecx\n"
    "    subl %esp, %ecx\n"          /* bytes the callee left on the stack */
    "    movl 16(%ebp), %edx\n"
    "    shll $2, %edx\n"
    "    subl %ecx, %edx\n"          /* bytes it removed */
    "    movl %ebx, %esp\n"
    "    addl $32, %esp\n"
    "    movl 20(%ebp), %ecx\n"
    "    movl %edx, (%ecx)\n"
    "    popl %esi\n"
    "    popl %ebx\n"
    "    popl %ebp\n"
    "    ret\n");

static HMODULE driver;

static FARPROC ByName(const char *name) { return GetProcAddress(driver, name); }

static FARPROC ByOrdinal(int ordinal) { return GetProcAddress(driver, MAKEINTRESOURCEA(ordinal)); }

static const ExportRow *Row(const char *name) {
    for (int i = 0; i < kExportCount; ++i) {
        if (strcmp(kExports[i].name, name) == 0) return &kExports[i];
    }
    return NULL;
}

/* Calls export name with args; checks the bytes it removed and returns its result. */
static int32_t Call(const char *name, const uint32_t *args) {
    const ExportRow *row = Row(name);
    int32_t removed = -1;
    int32_t result = CallCounted((const void *)ByName(name), args, row->argumentBytes / 4, &removed);
    if (removed != row->argumentBytes) Fail("argument bytes removed", name, removed, row->argumentBytes);
    return result;
}

static void CheckExportTable(void) {
    int listed[107] = {0};
    for (int i = 0; i < kExportCount; ++i) {
        const ExportRow *row = &kExports[i];
        FARPROC byName = ByName(row->name);
        FARPROC byOrdinal = ByOrdinal(row->ordinal);
        listed[row->ordinal] = 1;
        if (byName == NULL) Fail("found by name", row->name, 0, 1);
        if (byOrdinal == NULL) Fail("found by ordinal", row->name, 0, row->ordinal);
        if (byName != byOrdinal) Fail("same address by name and ordinal", row->name, 0, 1);

        /* Only the plain name is exported, not a decorated one. */
        char decorated[64];
        snprintf(decorated, sizeof decorated, "%s@%d", row->name, row->argumentBytes);
        if (ByName(decorated) != NULL) Fail("decorated name is not exported", decorated, 1, 0);
        snprintf(decorated, sizeof decorated, "_%s@%d", row->name, row->argumentBytes);
        if (ByName(decorated) != NULL) Fail("decorated name is not exported", decorated, 1, 0);
    }
    for (int ordinal = 0; ordinal <= 107; ++ordinal) {
        if (ordinal >= 1 && ordinal <= 106 && listed[ordinal]) continue;
        if (ByOrdinal(ordinal) != NULL) Fail("empty ordinal has no function", "ordinal", ordinal, 0);
    }
    if (ByName("KXReset") != ByName("KXStopSnap")) Fail("KXReset is KXStopSnap", "KXReset", 0, 1);
    if (ByName("DllMain") != NULL) Fail("DllMain is not exported", "DllMain", 1, 0);
}

/* Status names through the header's own prototype, and through the thunk. */
static void CheckStatusNames(void) {
    __typeof__(&KXGetErrorString) getErrorString = (__typeof__(&KXGetErrorString))(void *)ByName("KXGetErrorString");
    const char *ok = getErrorString(STATUS_OK);
    if (ok == NULL || strcmp(ok, "STATUS_OK") != 0) Fail("name of 0", "KXGetErrorString", 0, 1);
    for (int k = 0; k < KX_STATUS_COUNT; ++k) {
        if (getErrorString(-k) != ok + 50 * k) Fail("name of -k lies 50 * k bytes on", "KXGetErrorString", k, k);
    }
    const char *inWork = getErrorString(STATUS_IN_WORK);
    if (inWork == NULL || strcmp(inWork, "STATUS_IN_WORK") != 0) Fail("name of -14", "KXGetErrorString", 0, 1);
    const int32_t outside[] = {21, -21, INT32_MIN, INT32_MAX};
    for (int i = 0; i < 4; ++i) {
        const char *name = getErrorString(outside[i]);
        if (name >= ok && name < ok + 50 * KX_STATUS_COUNT) Fail("no pointer into the table", "KXGetErrorString", outside[i], 0);
    }
    uint32_t args[1] = {(uint32_t)STATUS_DEVICE_HANDLE_INVALID};
    const char *viaThunk = (const char *)(uintptr_t)Call("KXGetErrorString", args);
    if (viaThunk != ok + 100) Fail("name of -2", "KXGetErrorString", 0, 1);
}

/* Exports that do nothing, and the camera-free answers of enumeration. */
static void CheckCameraFreeExports(void) {
    uint32_t garbage[kMaxArguments];
    for (int i = 0; i < kMaxArguments; ++i) garbage[i] = 0xDEADBEEFu + (uint32_t)i;
    int32_t rc = Call("KXWaitSync", garbage);
    if (rc != STATUS_NOT_SUPPORT_INTERFACE) Fail("result", "KXWaitSync", rc, STATUS_NOT_SUPPORT_INTERFACE);
    rc = Call("KXCheckDevice", garbage);
    if (rc != STATUS_NOT_SUPPORT_INTERFACE) Fail("result", "KXCheckDevice", rc, STATUS_NOT_SUPPORT_INTERFACE);

    DeviceHandle handle = (DeviceHandle)(uintptr_t)0x5A5A5A5Au;
    int32_t count = -7;
    int32_t type = -7, index = -7;
    uint32_t openByIndex[2] = {0, (uint32_t)(uintptr_t)&handle};
    rc = Call("BeginKXDevice", openByIndex);
    if (rc != STATUS_NO_DEVICE_FOUND) Fail("result for index 0", "BeginKXDevice", rc, STATUS_NO_DEVICE_FOUND);
    uint32_t openBySerial[2] = {0, (uint32_t)(uintptr_t)&handle};
    rc = Call("BeginKXDeviceEx", openBySerial);
    if (rc != STATUS_PARAMETER_INVALID) Fail("result for a null serial", "BeginKXDeviceEx", rc, STATUS_PARAMETER_INVALID);
    if (handle != (DeviceHandle)(uintptr_t)0x5A5A5A5Au) Fail("handle untouched", "BeginKXDevice", 1, 0);
    uint32_t typeArgs[3] = {0, (uint32_t)(uintptr_t)&type, (uint32_t)(uintptr_t)&index};
    rc = Call("KXGetTypeFromIndex", typeArgs);
    if (rc != STATUS_NO_DEVICE_FOUND) Fail("result for index 0", "KXGetTypeFromIndex", rc, STATUS_NO_DEVICE_FOUND);
    if (type != -7 || index != -7) Fail("out-parameters untouched", "KXGetTypeFromIndex", 1, 0);
    uint32_t nullCount[1] = {0};
    rc = Call("KXGetDeviceTotal", nullCount);
    if (rc != STATUS_PARAMETER_INVALID) Fail("result for null", "KXGetDeviceTotal", rc, STATUS_PARAMETER_INVALID);
    uint32_t countArgs[1] = {(uint32_t)(uintptr_t)&count};
    rc = Call("KXGetDeviceTotal", countArgs);
    if (rc != STATUS_OK || count < 0) Fail("result", "KXGetDeviceTotal", rc, STATUS_OK);
}

/* Every export that takes a handle refuses handles that were never issued,
 * and touches none of the memory its other arguments point to. */
static void CheckHandleExports(void) {
    static uint8_t canary[kMaxArguments][64];
    uint8_t fake[64];
    memset(fake, 0x11, sizeof fake);
    const uint32_t handles[] = {0, 1, 0xDEADBEEFu, 0xFFFFFFFFu, (uint32_t)(uintptr_t)fake};
    for (int i = 0; i < kExportCount; ++i) {
        if (!kExports[i].takesHandle) continue;
        for (int h = 0; h < (int)(sizeof handles / sizeof handles[0]); ++h) {
            uint32_t args[kMaxArguments];
            memset(canary, 0xA5, sizeof canary);
            args[0] = handles[h];
            for (int a = 1; a < kMaxArguments; ++a) args[a] = (uint32_t)(uintptr_t)canary[a];
            int32_t rc = Call(kExports[i].name, args);
            if (rc != STATUS_DEVICE_HANDLE_INVALID) Fail("result for an unknown handle", kExports[i].name, rc, -2);
            for (size_t b = 0; b < sizeof canary; ++b) {
                if (((const uint8_t *)canary)[b] != 0xA5) {
                    Fail("memory behind the arguments untouched", kExports[i].name, (long long)b, -1);
                    break;
                }
            }
        }
    }
    for (size_t b = 0; b < sizeof fake; ++b) {
        if (fake[b] != 0x11) {
            Fail("a garbage handle is never read through or written", "fake handle", (long long)b, -1);
            break;
        }
    }
}

int main(void) {
    driver = LoadLibraryA("KXCAMDR.dll");
    if (driver == NULL) {
        printf("FAILED: LoadLibrary(KXCAMDR.dll): error %lu\n", (unsigned long)GetLastError());
        return 1;
    }
    CheckExportTable();
    CheckStatusNames();
    CheckCameraFreeExports();
    CheckHandleExports();
    if (!FreeLibrary(driver)) Fail("FreeLibrary", "KXCAMDR.dll", 0, 1);
    printf("%s: %d exports checked, %d failures\n", failures ? "FAILED" : "PASSED", kExportCount, failures);
    return failures > 125 ? 125 : failures;
}
