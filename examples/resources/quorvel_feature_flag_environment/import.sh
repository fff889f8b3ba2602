# ID: `<project key>/<environment key>/<flag key>`, with exactly two `/`
terraform import quorvel_feature_flag_environment.checkout example-project/staging/new-checkout
