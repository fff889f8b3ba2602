# ID: `<project key>/<environment key>`, with exactly one `/`
terraform import quorvel_environment.staging example-project/staging
