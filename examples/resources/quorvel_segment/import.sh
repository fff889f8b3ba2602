# ID: `<project key>/<environment key>/<segment key>`, with exactly two `/`
terraform import quorvel_segment.beta_testers example-project/staging/beta-testers
