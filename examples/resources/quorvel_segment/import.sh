# The ID is the project key, the environment key and the segment key joined by "/".
terraform import quorvel_segment.beta_testers example-project/staging/beta-testers
