#include "cli/Commands.h"

#include "cli/Progress.h"

int RunCli(const CliRequest& request, const PortRegister& portRegister) {
    const CliOutput out(request.json);
    try {
        const int status = request.run ? request.run(request, {portRegister, out}) : kExitUsage;
        StandardErrorProgress().End();
        out.Finish();
        return status;
    } catch (const CliFailure& failure) {
        StandardErrorProgress().End();
        out.Error(failure.exitStatus, failure.message);
        return failure.exitStatus;
    }
}
