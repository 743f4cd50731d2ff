#include "Platform/X11/X11Fixture.h"

#include <chrono>
#include <sstream>

namespace zel::test {

namespace {

const char* kindName(CRawInputKind kind)
{
    switch (kind) {
    case CRawInputKind::button: return "button";
    case CRawInputKind::move: return "move";
    case CRawInputKind::wheel: return "wheel";
    case CRawInputKind::key: return "key";
    case CRawInputKind::enter: return "enter";
    case CRawInputKind::exit: return "exit";
    case CRawInputKind::drop: return "drop";
    case CRawInputKind::expose: return "expose";
    case CRawInputKind::backingChanged: return "backing";
    case CRawInputKind::closeRequest: return "close";
    case CRawInputKind::activate: return "activate";
    case CRawInputKind::deactivate: return "deactivate";
    case CRawInputKind::hidden: return "hidden";
    case CRawInputKind::shown: return "shown";
    }
    return "?";
}

} // namespace

std::string describeInput(const CRawInput& in)
{
    std::ostringstream s;
    s << kindName(in.kind);
    switch (in.kind) {
    case CRawInputKind::button:
        s << " b" << int(in.button) << (in.down ? " down" : " up") << " clicks " << in.clicks;
        break;
    case CRawInputKind::wheel: s << " step " << in.wheelStep; break;
    case CRawInputKind::key:
        s << (in.down ? " down" : " up") << " special " << int(in.special) << " text '" << in.text << "'";
        break;
    case CRawInputKind::drop: s << " " << in.paths.size() << " paths"; break;
    case CRawInputKind::expose: s << " " << in.area.x << "," << in.area.y << " " << in.area.w << "x" << in.area.h; break;
    default: break;
    }
    if (in.kind <= CRawInputKind::drop) {
        s << " at " << in.position.x << "," << in.position.y << " held " << in.buttonsHeld << " mods "
          << (in.shift ? 'S' : '-') << (in.control ? 'C' : '-') << (in.alt ? 'A' : '-');
    }
    return s.str();
}

bool LoggingSink::onRawInput(const CRawInput& input)
{
    inputs.push_back(input);
    lines.push_back(describeInput(input));
    if (during)
        during(input);
    return takes;
}

std::vector<std::string> LoggingSink::inputLines() const
{
    std::vector<std::string> out;
    for (size_t i = 0; i < inputs.size(); ++i)
        if (inputs[i].kind != CRawInputKind::expose && inputs[i].kind != CRawInputKind::activate &&
            inputs[i].kind != CRawInputKind::deactivate && inputs[i].kind != CRawInputKind::hidden &&
            inputs[i].kind != CRawInputKind::shown)
            out.push_back(lines[i]);
    return out;
}

void X11Test::SetUp()
{
    ZEL_REQUIRE_DISPLAY();
    peer = std::make_unique<X11Peer>();
    system = std::make_unique<CX11WindowSystem>();
}

void X11Test::TearDown()
{
    if (system)
        system->sync();
    if (system)
        system->dispatchPending();
    EXPECT_TRUE(xErrors().empty()) << xErrors().front();
}

std::vector<std::string> X11Test::xErrors() const
{
    std::vector<std::string> out;
    for (const std::string& line : notices.lines())
        if (line.find("X error") != std::string::npos)
            out.push_back(line);
    return out;
}

bool X11Test::pumpUntil(const std::function<bool()>& done, const std::function<void()>& step)
{
    using namespace std::chrono_literals;
    for (int i = 0; i < 300 && !done(); ++i) {
        if (step)
            step();
        system->pumpEvents(10ms);
    }
    return done();
}

void X11Test::pumpIdle()
{
    using namespace std::chrono_literals;
    system->sync();
    for (int quiet = 0, i = 0; quiet < 2 && i < 500; ++i)
        quiet = system->pumpEvents(5ms) ? 0 : quiet + 1;
}

} // namespace zel::test
