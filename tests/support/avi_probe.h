// Independent readers of the AVI files the recorder writes: ffprobe, ffmpeg and mediainfo,
// run as a user would run them.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "tests/support/tool_run.h"

// What command printed on stdout (stderr dropped), and whether it exited with 0.
inline bool RunCommand(const std::string& command, std::string* out) {
    ToolRun run = RunCommand(command, false);
    *out = std::move(run.out);
    return run.status == 0;
}

// ffprobe's key=value lines for the file's streams and format; empty when it failed.
inline std::map<std::string, std::string> ProbeAvi(const std::string& path) {
    std::string out;
    std::map<std::string, std::string> fields;
    if (!RunCommand("ffprobe -v error -count_frames -show_entries "
                    "stream=codec_type,codec_name,codec_tag_string,width,height,r_frame_rate,"
                    "nb_frames,nb_read_frames:format=nb_streams,format_name "
                    "-of default=noprint_wrappers=1 " +
                        ShellQuote(path),
                    &out))
        return fields;
    size_t at = 0;
    while (at < out.size()) {
        size_t end = out.find('\n', at);
        if (end == std::string::npos) end = out.size();
        const std::string line = out.substr(at, end - at);
        const size_t eq = line.find('=');
        if (eq != std::string::npos) fields[line.substr(0, eq)] = line.substr(eq + 1);
        at = end + 1;
    }
    return fields;
}

// mediainfo's view of the video stream: "format|codec id|width|height|frame count".
inline std::string MediaInfoVideo(const std::string& path) {
    std::string out;
    if (!RunCommand("mediainfo '--Output=Video;%Format%|%CodecID%|%Width%|%Height%|%FrameCount%' " +
                        ShellQuote(path),
                    &out))
        return "";
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// Every frame decoded by ffmpeg, top row first, as the green of its RGB picture: a grey
// palette and a grey picture both come out exactly (a conversion to ffmpeg's grey would
// round the palette's colours).
inline bool DecodeGrey(const std::string& path, std::vector<unsigned char>* pixels) {
    std::string out;
    if (!RunCommand("ffmpeg -v error -i " + ShellQuote(path) + " -f rawvideo -pix_fmt rgb24 -",
                    &out))
        return false;
    pixels->resize(out.size() / 3);
    for (size_t i = 0; i < pixels->size(); ++i)
        (*pixels)[i] = static_cast<unsigned char>(out[3 * i + 1]);
    return true;
}
