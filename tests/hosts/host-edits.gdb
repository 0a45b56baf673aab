# gdb -p <Ardour's pid> -batch -x host-edits.gdb: prints the edits Ardour hears from a VST 3
# editor and every MIDI event that reaches the instrument.
set pagination off
handle SIGPIPE SIGUSR1 SIGUSR2 SIG32 SIG33 SIG34 SIG35 nostop noprint
break Steinberg::VST3PI::beginEdit
commands
silent
printf "beginEdit %d\n", $esi
continue
end
break Steinberg::VST3PI::performEdit
commands
silent
printf "performEdit %d\n", $esi
continue
end
break Steinberg::VST3PI::endEdit
commands
silent
printf "endEdit %d\n", $esi
continue
end
break tinelo::AudioPluginBase::queueMidi
commands
silent
printf "MIDI %02x %d %d\n", *(unsigned char*)($rsi+8), *(unsigned char*)($rsi+9), *(unsigned char*)($rsi+10)
continue
end
continue
