# The ID is the project key, the environment key and the flag key joined by "/".
terraform import quorvel_feature_flag_environment.checkout example-project/staging/new-checkout
