#include "ScriptRunner.h"

#include "device/DeviceState.h"
#include "device/QxDevice.h"

#include "D3D8.h"
#include "NativeWindow.h"
#include "WindowRegistry.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

namespace qx {
namespace {

int64_t stepBudget = 0;
ScriptWindowKind lastWindowKind = ScriptWindowKind::None;

constexpr int32_t kEndOfCommand = -1;
constexpr int32_t kJump = 50;

// The argument words each opcode takes.
int argumentCount(int32_t opcode) {
    switch (opcode) {
    case 1:
    case 2:
    case 3:
        return 3;
    case 6:
    case 10:
        return 2;
    case 11:
    case 12:
        return 0;
    case kJump:
        return 1;
    default:
        return -1;
    }
}

struct Command {
    int32_t Start; // word index of the opcode
    int32_t Opcode;
    int32_t Arguments[3];
};

struct Constant {
    int32_t Cell;
    int32_t Value; // a float constant's bit pattern, as the cells hold it
};

// The file names its cells by index, sparsely; only the named cells are kept, in ascending
// order, so a table of 2^31 cells costs no more than the cells the script uses.
struct Script {
    int64_t CellCount = 0; // the header's table size, which every named cell must lie below
    std::vector<int32_t> Words;
    std::vector<Constant> Constants;
    std::vector<int32_t> CellIndex; // the named cells' indexes
    std::vector<int32_t> Cells;     // their values; command arguments refer to these slots
    std::vector<Command> Commands;
    std::vector<int32_t> CommandAt; // word index -> command number, -1 inside a command
    HWND Window = 0;
    std::unique_ptr<win::NativeWindow> Shown; // the window on the display, when there is one
};

int32_t le32(const std::vector<char>& bytes, size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return int32_t(v);
}

// Reads the file's counts, words and constant records; the counts must fit in the file.
bool readScript(const std::vector<char>& file, Script& script) {
    if (file.size() < 24)
        return false;
    const int64_t words = le32(file, 4), floats = le32(file, 8), integers = le32(file, 12);
    script.CellCount = le32(file, 20);
    if (words < 0 || floats < 0 || integers < 0 || script.CellCount < 0 ||
        24 + 4 * words + 12 * (floats + integers) > int64_t(file.size())) {
        AddLog("SCRIPT : the header's counts (%lld words, %lld constants) don't fit in the %lld "
               "bytes of the file",
               (long long)words, (long long)(floats + integers), (long long)file.size());
        return false;
    }
    for (int64_t i = 0; i < words; ++i)
        script.Words.push_back(le32(file, size_t(24 + 4 * i)));
    const size_t constants = size_t(24 + 4 * words);
    for (int64_t i = 0; i < floats + integers; ++i)
        script.Constants.push_back(
            {le32(file, constants + size_t(12 * i)), le32(file, constants + size_t(12 * i) + 4)});
    return true;
}

// Splits the words into commands: known opcodes, exact argument counts, cells in the table,
// the end word present, jump targets at the start of a command or at the end.
bool parseCommands(Script& script) {
    const int32_t words = int32_t(script.Words.size());
    script.CommandAt.assign(size_t(words) + 1, -1);
    for (int32_t at = 0; at < words;) {
        Command command{at, script.Words[size_t(at)], {}};
        const int arguments = argumentCount(command.Opcode);
        if (arguments < 0) {
            AddLog("SCRIPT : word %d : there is no command %d", at, command.Opcode);
            return false;
        }
        if (at + arguments + 1 >= words || script.Words[size_t(at + arguments + 1)] != kEndOfCommand) {
            AddLog("SCRIPT : word %d : command %d doesn't end where it should", at, command.Opcode);
            return false;
        }
        for (int i = 0; i < arguments; ++i) {
            command.Arguments[i] = script.Words[size_t(at + 1 + i)];
            if (command.Opcode != kJump &&
                (command.Arguments[i] < 0 || command.Arguments[i] >= script.CellCount)) {
                AddLog("SCRIPT : word %d : there is no cell %d", at + 1 + i, command.Arguments[i]);
                return false;
            }
        }
        script.CommandAt[size_t(at)] = int32_t(script.Commands.size());
        script.Commands.push_back(command);
        at += arguments + 2;
    }
    script.CommandAt[size_t(words)] = int32_t(script.Commands.size()); // the end of the run
    for (const Command& command : script.Commands)
        if (command.Opcode == kJump &&
            (command.Arguments[0] < 0 || command.Arguments[0] > words ||
             script.CommandAt[size_t(command.Arguments[0])] < 0)) {
            AddLog("SCRIPT : word %d : a jump to word %d lands inside no command", command.Start,
                   command.Arguments[0]);
            return false;
        }
    return true;
}

// Lists the cells the constant records and arguments name, each once, in ascending order. The
// header's table size only bounds the names: cells nothing names cost nothing, however many.
bool nameCells(Script& script) {
    for (const Constant& constant : script.Constants) {
        if (constant.Cell < 0 || constant.Cell >= script.CellCount) {
            AddLog("SCRIPT : a constant names cell %d, outside the table of %lld", constant.Cell,
                   (long long)script.CellCount);
            return false;
        }
        script.CellIndex.push_back(constant.Cell);
    }
    for (const Command& command : script.Commands)
        for (int i = 0; i < argumentCount(command.Opcode) && command.Opcode != kJump; ++i)
            script.CellIndex.push_back(command.Arguments[i]);
    std::sort(script.CellIndex.begin(), script.CellIndex.end());
    script.CellIndex.erase(std::unique(script.CellIndex.begin(), script.CellIndex.end()),
                           script.CellIndex.end());
    return true;
}

int32_t slotOf(const Script& script, int32_t cell) {
    return int32_t(std::lower_bound(script.CellIndex.begin(), script.CellIndex.end(), cell) -
                   script.CellIndex.begin());
}

// Gives each named cell its slot, fills in the constants and points the arguments at slots.
void linkCells(Script& script) {
    script.Cells.assign(script.CellIndex.size(), 0);
    for (const Constant& constant : script.Constants)
        script.Cells[size_t(slotOf(script, constant.Cell))] = constant.Value;
    for (Command& command : script.Commands)
        for (int i = 0; i < argumentCount(command.Opcode) && command.Opcode != kJump; ++i)
            command.Arguments[i] = slotOf(script, command.Arguments[i]);
}

void logFlow(const Script& script) {
    AddLog("Flow loading");
    for (size_t i = 0; i < script.Words.size(); ++i)
        AddLog("Flow %d : %d", int(i), script.Words[i]);
    AddLog("Float Loading");
    AddLog("Transform Flow into Machine data");
    for (const Command& command : script.Commands) {
        AddLog("Flow %d, Command : %d", command.Start, command.Opcode);
        const int arguments = argumentCount(command.Opcode);
        for (int i = 0; i < arguments && command.Opcode != kJump; ++i)
            AddLog("Flow %d, Argument change %d pt %d", command.Start + 1 + i,
                   script.Cells[size_t(command.Arguments[i])],
                   script.CellIndex[size_t(command.Arguments[i])]);
        AddLog("Flow %d, End Command", command.Start + arguments + 1);
    }
}

float asSingle(int32_t cell) {
    float value;
    std::memcpy(&value, &cell, sizeof value);
    return value;
}

int32_t fromSingle(float value) {
    int32_t cell;
    std::memcpy(&cell, &value, sizeof cell);
    return cell;
}

void closeWindow(Script& script) {
    if (script.Window)
        d3d8gl::UnregisterWindow(script.Window);
    script.Window = 0;
    script.Shown.reset();
}

// The script's own window and device; the device becomes the library's.
void openWindow(Script& script, int32_t width, int32_t height) {
    if (width < 1 || height < 1) {
        AddLog("SCRIPT : Error !!! : a %d x %d window can't be opened", width, height);
        return;
    }
    closeWindow(script);
    script.Window = d3d8gl::RegisterWindow(width, height);
    script.Shown = win::NativeWindow::Open("Quenyx3D Script", width, height);
    if (win::NativeWindow* shown = script.Shown.get())
        d3d8gl::SetFrameSink(script.Window, [shown](HWND, const d3d8gl::FrameView& frame) {
            shown->Show(frame.pixels, frame.width, frame.height);
        });
    lastWindowKind = script.Shown ? ScriptWindowKind::OnDisplay : ScriptWindowKind::Headless;
    IDirect3D8* direct3d = Direct3DCreate8(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS params{};
    params.BackBufferWidth = UINT(width);
    params.BackBufferHeight = UINT(height);
    params.BackBufferFormat = D3DFMT_X8R8G8B8;
    params.BackBufferCount = 1;
    params.SwapEffect = D3DSWAPEFFECT_COPY;
    params.hDeviceWindow = script.Window;
    params.Windowed = TRUE;
    params.EnableAutoDepthStencil = TRUE;
    params.AutoDepthStencilFormat = D3DFMT_D16;
    IDirect3DDevice8* device = nullptr;
    if (direct3d)
        direct3d->CreateDevice(0, D3DDEVTYPE_HAL, script.Window,
                               D3DCREATE_SOFTWARE_VERTEXPROCESSING, &params, &device);
    if (direct3d)
        direct3d->Release(); // the device keeps what it needs of it
    if (!device) {
        // A message box would block a headless run: the error is logged instead.
        AddLog("SCRIPT : Error !!! : Error !! (no device for the script window)");
        return;
    }
    if (TheDevice.CurrentDevice) {
        AddLog("SCRIPT : WARNING : the script's device replaces the library's device");
        TheDevice.CurrentDevice->Release();
    }
    TheDevice.CurrentDevice = device;
}

void run(Script& script) {
    int64_t steps = 0;
    int32_t at = 0;
    const int32_t end = int32_t(script.Words.size());
    std::vector<int32_t>& cell = script.Cells;
    while (at < end) {
        if (stepBudget > 0 && ++steps > stepBudget) {
            AddLog("SCRIPT : the run was stopped after %lld commands", (long long)stepBudget);
            return;
        }
        const Command& c = script.Commands[size_t(script.CommandAt[size_t(at)])];
        const int32_t* a = c.Arguments;
        at = c.Start + argumentCount(c.Opcode) + 2;
        switch (c.Opcode) {
        case 1:
            cell[a[2]] = fromSingle(asSingle(cell[a[0]]) + asSingle(cell[a[1]]));
            break;
        case 2:
            cell[a[2]] = int32_t(uint32_t(cell[a[0]]) + uint32_t(cell[a[1]]));
            break;
        case 3:
            cell[a[2]] = int32_t(uint32_t(cell[a[0]]) * uint32_t(cell[a[1]]));
            break;
        case 6:
            cell[a[1]] = cell[a[0]];
            break;
        case 10:
            openWindow(script, cell[a[0]], cell[a[1]]);
            break;
        case 11:
            if (IDirect3DDevice8* device = CurrentDevice())
                device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
            break;
        case 12:
            if (IDirect3DDevice8* device = CurrentDevice())
                device->Present(nullptr, nullptr, 0, nullptr);
            if (script.Shown)
                script.Shown->HandleEvents();
            break;
        case kJump:
            at = a[0];
            break;
        }
    }
}

} // namespace

void SetScriptStepBudget(int64_t steps) {
    stepBudget = steps;
}

ScriptWindowKind LastScriptWindowKind() {
    return lastWindowKind;
}

} // namespace qx

int32_t LoadScript(const char* path) {
    std::ifstream in(path ? path : "", std::ios::binary);
    const std::vector<char> file((std::istreambuf_iterator<char>(in)),
                                 std::istreambuf_iterator<char>());
    if (!in.is_open() && file.empty()) {
        AddLog("SCRIPT : '%s' can't be read", path ? path : "");
        return 0;
    }
    if (file.size() < 4 || std::memcmp(file.data(), "CODE", 4) != 0) {
        AddLog("SCRIPT : '%s' isn't a compiled script", path);
        return 0;
    }
    qx::Script script;
    if (!qx::readScript(file, script) || !qx::parseCommands(script) || !qx::nameCells(script)) {
        AddLog("SCRIPT : '%s' is damaged, nothing was run", path);
        return 0;
    }
    qx::linkCells(script);
    qx::logFlow(script);
    qx::run(script);
    qx::closeWindow(script);
    for (size_t i = 0; i < script.Words.size(); ++i) {
        const int32_t command = script.CommandAt[i];
        int32_t value = script.Words[i];
        if (command < 0) {
            // An argument word: the cell's value, except the jump's plain target.
            const int32_t start = [&] {
                int32_t s = int32_t(i);
                while (script.CommandAt[size_t(s)] < 0)
                    --s;
                return s;
            }();
            const qx::Command& c = script.Commands[size_t(script.CommandAt[size_t(start)])];
            const int32_t index = int32_t(i) - start - 1;
            if (c.Opcode != qx::kJump && index < qx::argumentCount(c.Opcode))
                value = script.Cells[size_t(c.Arguments[index])];
        }
        AddLog("Flow %d : contains %d", int(i), value);
    }
    return 1;
}
