require("LaunchChecks").run("bundle")
