# ID: `<project key>/<environment key>/<destination id>`, with exactly two `/`
terraform import quorvel_destination.kinesis example-project/staging/5f1b2c3d4e5f60718293a4b6
