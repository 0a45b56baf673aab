# gdb -p <Ardour's pid> -batch -x host-edits.py (or gdb -batch -x host-edits.py --args <Ardour's
# program> <session>, which runs it from its start, the session's load included): prints, with
# the time (seconds since the epoch, as `date +%s.%N`), every edit Ardour 7 hears from a plug-in's
# editor, one line each:
#   <time> beginEdit|performEdit|endEdit <parameter> [<value>] thread <gdb's thread number>
# for a VST 3 (Steinberg::VST3PI's methods), and for a VST 2 the host callback's
#   <time> automate|beginEdit|endEdit <parameter> [<value>] thread <n>  (opcodes 0, 43 and 44)
# If Ardour stops on a fatal signal, every thread's backtrace follows.
import time

import gdb

gdb.execute("set pagination off")
gdb.execute("set print thread-events off")
gdb.execute("set confirm off")
gdb.execute("handle SIGPIPE SIGUSR1 SIGUSR2 SIG32 SIG33 SIG34 SIG35 nostop noprint")
gdb.execute("handle SIGTERM SIGINT SIGHUP nostop noprint pass")


class Vst3Edit(gdb.Breakpoint):
    # VST3PI::beginEdit (ParamID), performEdit (ParamID, ParamValue), endEdit (ParamID).
    def __init__(self, method):
        super().__init__("Steinberg::VST3PI::" + method, internal=True)
        self.method = method

    def stop(self):
        index = int(gdb.parse_and_eval("$esi")) & 0xFFFFFFFF
        value = ""
        if self.method == "performEdit":
            value = " %.4f" % float(gdb.parse_and_eval("$xmm0.v2_double[0]"))
        print("%.3f %s %d%s thread %d" % (time.time(), self.method, index, value,
                                          gdb.selected_thread().num), flush=True)
        return False


class Vst2Callback(gdb.Breakpoint):
    # Session::vst_callback (AEffect*, opcode, index, value, ptr, opt).
    kinds = {0: "automate", 43: "beginEdit", 44: "endEdit"}

    def __init__(self):
        super().__init__("ARDOUR::Session::vst_callback", internal=True)
        self.condition = "$esi == 0 || $esi == 43 || $esi == 44"

    def stop(self):
        opcode = int(gdb.parse_and_eval("$esi"))
        index = int(gdb.parse_and_eval("$edx"))
        value = ""
        if opcode == 0:
            value = " %.4f" % float(gdb.parse_and_eval("$xmm0.v4_float[0]"))
        print("%.3f %s %d%s thread %d" % (time.time(), self.kinds[opcode], index, value,
                                          gdb.selected_thread().num), flush=True)
        return False


def stopped(event):
    if isinstance(event, gdb.SignalEvent) and event.stop_signal in (
            "SIGSEGV", "SIGABRT", "SIGBUS", "SIGFPE", "SIGILL", "SIGTRAP"):
        print("%.3f signal %s" % (time.time(), event.stop_signal), flush=True)
        gdb.execute("thread apply all bt")


if not gdb.selected_inferior().pid:
    # Started here: the breakpoints go in once the program's libraries are loaded (pending
    # ones are not always found again, as Session::vst_callback was not).
    gdb.execute("tbreak main")
    gdb.execute("run")
for method in ("beginEdit", "performEdit", "endEdit"):
    Vst3Edit(method)
Vst2Callback()
gdb.events.stop.connect(stopped)
print("%.3f watching" % time.time(), flush=True)
gdb.execute("continue")
